; Called by the scenario where the friends decide where to go: the map screen (mode 14) with map 0. It
; leaves the chosen destination in game variable 20 (0 the park, 1 the station), which the scenario
; branches on. The map also offers the system menu: when the player leaves it for the save, load or options
; screen, the map hands back -1 and opens again once the game is back.
.include "game.inc"
        game VAR_FLAG_SET, 100, 101, 1          ; both destinations are open
        game VAR_SET, 30, 30, 0                 ; the park carries the bouncing arrow (marker kind 0)
        game VAR_SET, 31, 31, 1                 ; the station the twinkling star (kind 1)
        game VAR_SET, 2041, 2041, 0             ; map 0
        game VAR_SET2, 2042, 4, 12              ; the date it shows: 4 / 12
        game VAR_SET, 2040, 2040, -1            ; no destination yet: the map fades in
again:  game SYS_MODE_CHANGE, 14, 0
        game VAR_GET, 2040
        pop r1
        jlt r1, 0, again
        game VAR_SET, 20, 20, r1
        ret
