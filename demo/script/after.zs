; Script entries 1-4 and 6: the run after the opening, the routine spawned beside a resumed game, the
; unattended run, the title's script and the run after the game ended. The demo needs none: each ends at once.
        ret
