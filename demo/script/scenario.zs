; The demo scenario (script entry 5, started from the title). Syntax: tools/datatool/script-syntax.md.
.include "game.inc"
.include "entries.inc"
        game 112, 0, "graphic.dat", 0, 0, 0, 0, 0 ; background picture: object 0, archive entry 0
        game 115, 0, 1                  ; drawn with the lower layer
        game 114, 0, 1                  ; shown
        game 214, 0, 0, 0, 0            ; the loaded picture replaces what object 0 showed
        game 117, 0, 0, 0, 0, 0, 0      ; at the top left corner, at once
        game 64, 0, 6, 0, 400           ; text style 0: bitmap font entry 0 (24 pixels)
        game 64, 2, 6, 1, 700           ; text style 2 (name plate): bitmap font entry 1 (20 pixels)
        game 66, 0, 2, 255, 220, 120    ; colour entry 2 of style 0
        game 76, -1, 60, 390, 0, -1, -1 ; name plate at (60, 390), left aligned
        game 77, 80, 430                ; text origin
        game 169, 1                     ; the system menu's actions (auto, skip, ...) can be used
        game MSG_NAME, "Aki"
        .byte MSG_SHOW
        .slot "Good morning. This is the demo of our engine.@I@P"
        game MSG_NAME, "Aki"
        .byte MSG_SHOW
        .slot "Text can change its colour,@Ct2@L and wait for a click here.@I@P"
        game MSG_NAME, ""
        .byte MSG_SHOW
        .slot "A page without a speaker.@P"
        game MSG_NAME, "Aki"
        .byte MSG_SHOW
        .slot "That is all. Thank you for watching.@I@P"
        ret
