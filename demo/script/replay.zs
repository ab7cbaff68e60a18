; Script entry 20: the scene list's replays. Game value 2039 holds the replayed scene: 0 an evening
; together, 1 the park at night, 2 the last train. The replay ends with this script; the game then goes
; back to the scene list.
.include "game.inc"
.include "entries.inc"
.include "window.inc"
        game VAR_GET, 2039
        pop r0
        jeq r0, 1, park
        jeq r0, 2, train

; ---------------------------------------------------------------- 0: an evening together
        game G2D_LOAD, 0, "", 100, 0, 0, 0, 0   ; the gallery picture is the scene
        game G2D_PRIORITY, 0, 0
        game G2D_COMMIT, 0, 0, 0, 0
        call show_window
        game SND_PLAY, 5, "music.dat", 2, 100, 0, -1, -1, -1
        game MSG_NAME, "Aki"
        game SND_VOICE_PLAY, 0, VOICES+19, -1
        .byte MSG_SHOW
        .slot "Thanks for listening to our story.@I@P"
        game MSG_NAME, "Ren"
        game SND_VOICE_PLAY, 1, VOICES+20, -1
        .byte MSG_SHOW
        .slot "Come back any time. Goodbye!@I@P"
        ret

; ---------------------------------------------------------------- 1: the park at night
park:   game G2D_LOAD, 0, "", 3, 0, 0, 0, 0
        game G2D_PRIORITY, 0, 0
        game G2D_COMMIT, 0, 0, 0, 0
        call place_aki
        call show_window
        game SND_PLAY, 5, "music.dat", 2, 100, 0, -1, -1, -1
        game G2D_LOAD, 7, "", 61, 0, 0, 0, 0    ; snow
        game G2D_COMMIT, 7, 0, 0, 0
        game PARTICLE_START, 1, 3, 30, 7, 60, 1, 10
        game EFFECT_LOAD, 0, "", 0, 0, 0        ; the lights around the lamp
        game EFFECT_POS, 0, -1, 1, 30, 0, 0
        call aki_talks
        game MSG_NAME, "Aki"
        game SND_VOICE_PLAY, 0, VOICES+15, -1
        .byte MSG_SHOW
        .slot "It's beautiful. Let's slow down a little.@I@P"
        ret

; ---------------------------------------------------------------- 2: the last train
train:  game G2D_LOAD, 0, "", 4, 0, 0, 0, 0
        game G2D_PRIORITY, 0, 0
        game G2D_COMMIT, 0, 0, 0, 0
        call place_ren
        call show_window
        game SND_PLAY, 5, "music.dat", 2, 100, 0, -1, -1, -1
        game SND_PLAY, 6, "sound.dat", 11, 100, 1, 0, 0, 0 ; the station bell
        game MSG_NAME, ""
        .byte MSG_SHOW
        .slot "The last train of the day pulls in.@I@P"
        call ren_talks
        game MSG_NAME, "Ren"
        game SND_VOICE_PLAY, 1, VOICES+16, -1
        .byte MSG_SHOW
        .slot "Time moves slowly here.@I@P"
        ret

.include "routines.inc"
