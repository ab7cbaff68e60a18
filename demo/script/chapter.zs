; Called by the scenario where the player may choose where the story goes on: the chapter select (mode
; 13). Chapters 1-3 are open here; chapters 4 and 5 once the player has reached them in some play (system
; flags 1703 and 1704, which the scenario sets where they begin). The choice goes into game variable 21:
; 0 or 1 go on, 2-5 the chapter the scenario jumps to.
.include "game.inc"
        game VAR_SYSFLAG_SET, 1700, 1700, 1     ; chapter 1 is reached
        game VAR_FLAG_SET, 2006, 2008, 1
        game VAR_SYSFLAG_GET, 1703
        pop r1
        game VAR_FLAG_SET, 2009, 2009, r1
        game VAR_SYSFLAG_GET, 1704
        pop r1
        game VAR_FLAG_SET, 2010, 2010, r1
        game SYS_MODE_CHANGE, 13, 0             ; called over the game, on part 1
        game VAR_GET, 2040
        pop r1
        game VAR_SET, 21, 21, r1
        ret
