; Script entry 0: the opening after the boot. It unlocks the title's buttons (system flags 880 + button:
; start, load, quit, options, extras) and the extras menu's entries (832 + entry: gallery, music room,
; scene list, manual, chapter select, backup, play the evening, look around the town) and ends; the game
; then runs entry 1 and goes to the title.
.include "game.inc"
        game VAR_SYSFLAG_SET, 880, 884, 1
        game VAR_SYSFLAG_SET, 886, 886, 1       ; the language button
        game VAR_SYSFLAG_SET, 832, 839, 1
        ret
