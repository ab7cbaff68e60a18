; Script entry 17: the system menu's Hint button runs it as a label script over the game (the game fades
; out, sets its scene aside, runs this and fades back in where it was). It shows the morning sky and a page
; of hints, and returns.
.include "game.inc"
.include "entries.inc"
        game G2D_LOAD, 0, "", 0, 0, 0, 0, 0
        game G2D_PRIORITY, 0, 0
        game G2D_COMMIT, 0, 0, 0, 0
        call show_window
        game MSG_NAME, "Hint"
        .byte MSG_SHOW
        .slot "Space held runs auto mode, Ctrl held skips,@Land F3 to F9 reach the menu's buttons.@I@P"
        ret

.include "routines.inc"
