; Script entry 3: the unattended run, which the title starts when it has waited 20 seconds (and the game runs
; once right after the opening, where it shows nothing). The places of the story pass by in cross-fades under
; the night music; then the title asks (its opt-in notice, system flag 1720) whether to play this again. A
; player who answered no (system value 254 is 2) is not shown it again.
.include "game.inc"
        game VAR_SYSVAL_GET, 10
        pop r0
        jeq r0, 1, after_opening
        game VAR_SYSVAL_GET, 254
        pop r0
        jeq r0, 2, done
        game SND_PLAY, 5, "music.dat", 2, 100, 0, -1, -1, -1
        game G2D_LOAD, 0, "", 0, 0, 0, 0, 0
        game G2D_PRIORITY, 0, 0
        game G2D_COMMIT, 0, 0, 0, 0
        game G2D_ALPHA, 0, 0, 255, 30, 0
        wait 90
        mov r1, 2
next:   game G2D_LOAD, 1, "", r1, 0, 0, 0, 0
        game G2D_PRIORITY, 1, 1
        game G2D_COMMIT, 1, 0, 0, 0
        game G2D_ALPHA, 1, 0, 255, 40, 0
        wait 100
        game G2D_FREE, 0, -1
        game G2D_RENUMBER, 1, 0
        game G2D_PRIORITY, 0, 0
        add r1, 1
        jle r1, 4, next
        game SND_FADE, 5, 0, 40
        game SCREEN_FADE_COLOR, 0, 0, 0
        game SCREEN_FADE, 0, 100, 40, 0
        wait 40
        game VAR_SYSFLAG_SET, 1720, 1720, 1
done:   ret
after_opening:
        game VAR_SYSVAL_SET, 10, 10, 0
        ret
