; Called by the scenario where the player writes a wish: the name entry screen (mode 12) in its form of one
; keyboard text box. The box starts with a wish of ours, so a player with a pad can keep it; what the box
; holds goes into message string variable 1 (@Vs01), which the page after it shows.
.include "game.inc"
        game MSG_MACRO, 1, "A sunny day"
        game VAR_SET, 2040, 2040, 1             ; the string the text goes into
        game VAR_SET, 2041, 2041, 20            ; at most twenty characters
        game VAR_SET, 2042, 2042, 2             ; one text box
        game VAR_SET, 2045, 2045, 0             ; its text in font.dat 0 (24 pixels)
        game SYS_MODE_CHANGE, 12, 0
        game MSG_NAME, ""
        .byte MSG_SHOW
        .slot "(Your wish is folded into a paper crane: @Vs01.)@I@P"
        ret
