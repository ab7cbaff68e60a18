; Script entry 0: the opening after the boot. It unlocks the title's buttons (system flags 880 + button:
; start, load, quit, options, extras) and ends; the game then runs entry 1 and goes to the title.
.include "game.inc"
        game VAR_SYSFLAG_SET, 880, 884, 1
        game VAR_SYSFLAG_SET, 886, 886, 1       ; the language button
        ret
