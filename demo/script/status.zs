; Called by the scenario in the evening: the status screen (mode 18) over the game. Its four lines read
; game variables 40-43 (config/21-status.cfg): a number a line names by its variable, or the number of a
; text (text number n is row 663 + n / 4 of the message texts).
.include "game.inc"
        game VAR_SET, 40, 40, 0                 ; walks taken: the number in game variable 0
        game VAR_FLAG_GET, 0                    ; the day's plan: a walk (flag 0) or the story
        pop r1
        mov r2, 152
        jeq r1, 0, plan
        mov r2, 148
plan:   game VAR_SET, 41, 41, r2
        game VAR_GET, 20                        ; the evening's place: the map's destination
        pop r3
        mul r3, 4
        add r3, 156
        game VAR_SET, 42, 42, r3
        ; chapters reached: the number of system flags 1700-1704 that are set, kept in game variable 44
        mov r4, 0
        mov r5, 1700
count:  game VAR_SYSFLAG_GET, r5
        pop r6
        add r4, r6
        add r5, 1
        jlt r5, 1705, count
        game VAR_SET, 44, 44, r4
        game VAR_SET, 43, 43, 44
        game SYS_MODE_CHANGE, 18, 0
        ret
