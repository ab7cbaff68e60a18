; Script entries 2, 4 and 6: the routine spawned beside a resumed game, the title's script and the run after
; the game ended. The demo needs none: each ends at once.
        ret
