; Called by the scenario where it asks the player's name: the name entry screen (mode 12) in its
; character grid form. The name it takes goes into message string variable 0, which later text shows as
; @Vs00.
.include "game.inc"
        game MSG_MACRO, 0, ""                   ; the screen starts from an empty name
        game VAR_SET, 2040, 2040, 0             ; the string the name goes into
        game VAR_SET, 2041, 2041, 8             ; at most eight characters
        game VAR_SET, 2042, 2042, 0             ; the character grid
        game VAR_SET, 2045, 2045, 0             ; its characters in font.dat 0 (24 pixels)
        game SYS_MODE_CHANGE, 12, 0             ; called over the game; the script goes on when it returns
        ret
