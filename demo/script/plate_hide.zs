; Called after the name is hidden (a line without a speaker): the name plate's frame (object 11) hides and
; both mouths rest closed.
.include "game.inc"
        game G2D_SHOW, 11, 0
        game G2D_ANIM, 3, -1, 3, -1, 1, 0, 1
        game G2D_ANIM, 5, -1, 3, -1, 1, 0, 1
        ret
