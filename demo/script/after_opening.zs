; Script entry 1: the run after the opening. With the unattended-run switch on, the game runs the unattended
; run (entry 3) next, before the title; system value 10 tells that run that it comes right after the opening
; and has nothing to show.
.include "game.inc"
        game VAR_SYSVAL_SET, 10, 10, 1
        ret
