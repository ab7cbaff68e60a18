; The demo scenario (script entry 5, started from the title's Start button). Syntax:
; tools/datatool/script-syntax.md; instruction names: game.inc; the graphic objects it uses:
;   0, 1 backgrounds (1 fades or slides in over 0, then takes its place), 2 Aki, 3 her mouth strip,
;   4 Ren, 5 his mouth strip, 6 petals and 7 snow (particle pictures), 8 the gallery picture,
;   10 the message window frame, 11 the name plate.
; Game value 0 counts the walks, game flag 0 is set when the player chose the walk; game value 20 is the
; map's destination (0 the park, 1 the station), game value 21 the chapter chosen in the chapter select.
; Music: channel 5; sound effects: channel 6.
.include "game.inc"
.include "entries.inc"

; ---------------------------------------------------------------- the window and the system menu
.include "window.inc"
        ; The extras menu's "Play the evening" sets game value 2038 to 1: the story begins in the evening.
        game VAR_GET, 2038
        pop r4
        jeq r4, 1, from_extras
        jeq r4, 2, town

; ---------------------------------------------------------------- scene 1: the morning sky
        game G2D_LOAD, 0, "", 0, 0, 0, 0, 0     ; background: graphic.dat 0
        game G2D_PRIORITY, 0, 0
        game G2D_COMMIT, 0, 0, 0, 0
        call show_window
        game SND_PLAY, 5, "music.dat", 1, 100, 0, -1, -1, -1 ; music 1, looping at its marks; shows its banner
        ; Aki slides in from the left and fades in.
        game G2D_LOAD, 2, "", 20, 0, 0, 0, 0
        game G2D_PRIORITY, 2, 20
        game G2D_MOVE, 2, 60, 80, 0, 0, 0
        game G2D_COMMIT, 2, 0, 0, 0
        game G2D_LOAD, 3, "", 21, 0, 0, 0, 0    ; her mouth strip, on her face
        game G2D_PRIORITY, 3, 21
        game G2D_MOVE, 3, 190, 240, 0, 0, 0
        game G2D_COMMIT, 3, 0, 0, 0
        game G2D_ANIM, 3, -1, 3, -1, 1, 0, 1
        game G2D_MOVE, 2, 160, 80, 30, 1, 0
        game G2D_MOVE, 3, 290, 240, 30, 1, 0
        game G2D_ALPHA, 2, 0, 255, 30, 0
        game G2D_ALPHA, 3, 0, 255, 30, 0
        wait 30
        call aki_talks
        game MSG_NAME, "Aki"
        game SND_VOICE_PLAY, 0, VOICES+0, -1
        .byte MSG_SHOW
        .slot "Good morning! Welcome to the demo of our engine.@I@P"
        game MSG_NAME, "Aki"
        game SND_VOICE_PLAY, 0, VOICES+1, -1
        .byte MSG_SHOW
        .slot "I am Aki. Every line I say has a voice, @I@Land my mouth moves while I talk.@I@P"
        ; Petals drift across the sky (particle emitter 0 with the picture of object 6), with the wind.
        game G2D_LOAD, 6, "", 60, 0, 0, 0, 0
        game G2D_COMMIT, 6, 0, 0, 0
        game PARTICLE_START, 0, 2, 30, 6, 40, 2, 10
        game SND_PLAY, 6, "sound.dat", 12, 100, 1, 0, 0, 0
        game MSG_NAME, ""
        game MSG_RUBY_TEXT, 0, "ruby: petals" ; a reading that a language can put over a word of the next page ("@R00")
        .byte MSG_SHOW
        .slot "A soft wind carries petals across the sky.@I@P"
        game MSG_NAME, "Aki"
        game SND_VOICE_PLAY, 0, VOICES+2, -1
        .byte MSG_SHOW
        .slot "Let me show you my room.@I@P"

; ---------------------------------------------------------------- scene 2: the room (cross-fade)
        game PARTICLE_START, 0, 0, 0, 6, 0, 0, 0
        game G2D_LOAD, 1, "", 1, 0, 0, 0, 0
        game G2D_PRIORITY, 1, 1
        game G2D_COMMIT, 1, 0, 0, 0
        game G2D_ALPHA, 1, 0, 255, 45, 0
        wait 45
        call background_settles
        game MSG_NAME, ""
        game SND_PLAY, 6, "sound.dat", 10, 100, 1, 0, 0, 0 ; the door
        .byte MSG_SHOW
        .slot "(The door opens.)@I@P"
        ; Ren steps in from the right; Aki makes room.
        game G2D_LOAD, 4, "", 22, 0, 0, 0, 0
        game G2D_PRIORITY, 4, 22
        game G2D_MOVE, 4, 960, 80, 0, 0, 0
        game G2D_COMMIT, 4, 0, 0, 0
        game G2D_LOAD, 5, "", 23, 0, 0, 0, 0
        game G2D_PRIORITY, 5, 23
        game G2D_MOVE, 5, 1090, 240, 0, 0, 0
        game G2D_COMMIT, 5, 0, 0, 0
        game G2D_ANIM, 5, -1, 3, -1, 1, 0, 1
        game G2D_MOVE, 4, 560, 80, 30, 1, 0
        game G2D_MOVE, 5, 690, 240, 30, 1, 0
        game G2D_MOVE, 2, 80, 80, 30, 1, 0
        game G2D_MOVE, 3, 210, 240, 30, 1, 0
        wait 30
        call ren_talks
        game MSG_NAME, "Ren"
        game SND_VOICE_PLAY, 1, VOICES+3, -1
        .byte MSG_SHOW
        .slot "Morning, Aki. Who are you talking to?@I@P"
        call aki_talks
        game MSG_NAME, "Aki"
        game SND_VOICE_PLAY, 0, VOICES+4, -1
        .byte MSG_SHOW
        .slot "To our player! Before we go on, tell us your name.@I@P"
        call_script "", ENTRY_NAME_ENTRY              ; --- name entry: leaves the name in string variable 0
        game MSG_NAME, "Aki"
        game SND_VOICE_PLAY, 0, VOICES+5, -1
        .byte MSG_SHOW
        .slot "Nice to meet you, @Vs00!@I@P"
        call ren_talks
        game MSG_NAME, "Ren"
        game SND_VOICE_PLAY, 1, VOICES+6, -1
        .byte MSG_SHOW
        .slot "Then let's pick a chapter, or just go on.@I@P"
        call_script "", ENTRY_CHAPTER           ; --- chapter select: game value 21 is the chapter chosen
        game VAR_GET, 21
        pop r4
        jeq r4, 2, walk
        jeq r4, 3, story
        jeq r4, 4, evening
        jeq r4, 5, goodbye
        call aki_talks
        game MSG_NAME, "Aki"
        game SND_VOICE_PLAY, 0, VOICES+7, -1
        .byte MSG_SHOW
        .slot "What shall we do today?@LGo for a walk@T@LStay inside and talk@T@I@P"
        jeq r15, 1, story

; ---------------------------------------------------------------- branch 1: a walk (slide, planes)
walk:   game VAR_SYSFLAG_SET, 1701, 1701, 1     ; chapter 2 reached
        game VAR_FLAG_SET, 0, 0, 1
        game VAR_GET, 0
        pop r1
        add r1, 1
        game VAR_SET, 0, 0, r1
        game MSG_NAME, "Aki"
        game SND_VOICE_PLAY, 0, VOICES+8, -1
        .byte MSG_SHOW
        .slot "A walk it is! Let's go out.@I@P"
        ; The street slides in from the right over the room.
        game G2D_LOAD, 1, "", 2, 0, 0, 0, 0
        game G2D_PRIORITY, 1, 1
        game G2D_MOVE, 1, 960, 0, 0, 0, 0
        game G2D_COMMIT, 1, 0, 0, 0
        game G2D_MOVE, 1, 0, 0, 40, 1, 0
        wait 40
        call background_settles
        game SND_PLAY, 6, "sound.dat", 13, 100, 1, 0, 0, 0 ; footsteps
        game MSG_NAME, ""
        game MSG_RUBY_TEXT, 0, "ruby: this morning"
        .byte MSG_SHOW
        .slot "The street is busy this morning.@I@P"
        ; The screen plane zooms in on the street, turns a little and comes back.
        game PLANE_CENTER, 0, 480, 270, 0, 0, 0
        game PLANE_ZOOM, 0, 130, 130, 40, 1, 0
        game PLANE_ROTATE, 0, 6, 40, 1, 0
        call ren_talks
        game MSG_NAME, "Ren"
        game SND_VOICE_PLAY, 1, VOICES+9, -1
        .byte MSG_SHOW
        .slot "Look, the whole street seems to lean.@I@P"
        game PLANE_ZOOM, 0, 100, 100, 30, 1, 0
        game PLANE_ROTATE, 0, 0, 30, 1, 0
        wait 30
        jmp together

; ---------------------------------------------------------------- branch 2: a story (screen tint)
story:  game VAR_SYSFLAG_SET, 1702, 1702, 1     ; chapter 3 reached
        call ren_talks
        game MSG_NAME, "Ren"
        game SND_VOICE_PLAY, 1, VOICES+10, -1
        .byte MSG_SHOW
        .slot "Then let me tell you an old story.@I@P"
        ; A warm sepia tint over the whole screen while the story is told.
        game SCREEN_TONE_KIND, 54
        game SCREEN_TONE, 0, 0, 120, 30, 0
        game SCREEN_TONE, 1, 0, 80, 30, 0
        game SCREEN_TONE, 2, 0, 20, 30, 0
        game SCREEN_TONE, 3, 0, 100, 30, 0
        game MSG_NAME, ""
        game MSG_RUBY_TEXT, 0, "ruby: station"
        .byte MSG_SHOW
        .slot "Long ago, this town had a tiny station@Lwhere only one train stopped each day.@I@P"
        game SCREEN_TONE, -1, -1, 0, 30, 0
        wait 30
        game SCREEN_TONE_KIND, 0
        call aki_talks
        game MSG_NAME, "Aki"
        game SND_VOICE_PLAY, 0, VOICES+11, -1
        .byte MSG_SHOW
        .slot "I remember it! Let's go and see it.@I@P"

; ---------------------------------------------------------------- both branches: text field, movie, map
together:
        call aki_talks
        game MSG_NAME, "Aki"
        game SND_VOICE_PLAY, 0, VOICES+12, -1
        .byte MSG_SHOW
        .slot "Write a wish, and we will carry it with us.@I@P"
        call_script "", ENTRY_TEXT_FIELD        ; --- text entry field
        game MSG_NAME, ""
        .byte MSG_SHOW
        .slot "On the way, a short film plays on a big screen.@I@P"
        game SYS_MOVIE, "movie\\demo.mpg", -1, 1 ; the movie (a click ends it early)
        game MSG_NAME, "Aki"
        game SND_VOICE_PLAY, 0, VOICES+13, -1
        .byte MSG_SHOW
        .slot "That was the engine's movie player.@I@P"
        call ren_talks
        game MSG_NAME, "Ren"
        game SND_VOICE_PLAY, 1, VOICES+14, -1
        .byte MSG_SHOW
        .slot "Where to next? Let's look at the map.@I@P"
        call_script "", ENTRY_MAP               ; --- map: game value 20 is the destination
        game VAR_GET, 20
        pop r2
        game SND_FADE, 5, 0, 30                 ; the morning music fades out
        jeq r2, 1, station

; ---------------------------------------------------------------- the park at night (fade through black)
        game SCREEN_FADE_COLOR, 0, 0, 0
        game SCREEN_FADE, 0, 100, 30, 0
        wait 30
        game G2D_LOAD, 0, "", 3, 0, 0, 0, 0
        game G2D_COMMIT, 0, 0, 0, 0
        game SND_PLAY, 5, "music.dat", 2, 100, 0, -1, -1, -1 ; the night music and its banner
        game SCREEN_FADE, 100, 0, 30, 0
        ; Snow falls and sparkles circle the lamp (the effect set, drawn among the objects).
        game G2D_LOAD, 7, "", 61, 0, 0, 0, 0
        game G2D_COMMIT, 7, 0, 0, 0
        game PARTICLE_START, 1, 3, 30, 7, 60, 1, 10
        game EFFECT_LOAD, 0, "", 0, 0, 0
        game EFFECT_POS, 0, -1, 1, 30, 0, 0
        game VAR_SYSFLAG_SET, 2054, 2054, 1     ; the lights open in the gallery (its third entry)
        game VAR_SYSFLAG_SET, 1537, 1537, 1     ; and the park's scene in the scene list
        wait 30
        game MSG_NAME, ""
        game MSG_RUBY_TEXT, 0, "ruby: park"
        .byte MSG_SHOW
        .slot "Night falls over the park. Little lights dance in the air.@I@P"
        call aki_talks
        game SYS_TIME_SCALE, 100, 40, 60, 1     ; everything slows down...
        game MSG_NAME, "Aki"
        game SND_VOICE_PLAY, 0, VOICES+15, -1
        .byte MSG_SHOW
        .slot "It's beautiful. Let's slow down a little.@I@P"
        game SYS_TIME_SCALE, 40, 100, 60, 1     ; ...and comes back to speed
        game PARTICLE_START, 1, 0, 0, 7, 0, 0, 0
        game EFFECT_CLEAR, 0, 0
        jmp evening

; ---------------------------------------------------------------- played from the extras menu: the town
; "Look around the town": the town at night (graphic.dat 5), twice the screen's width, moves with a drag (the
; hotspot scroll area); its spots are hotspots that move with it. The tower's windows ask for a number (the
; name entry's number pad), the bench for two names (its two text boxes), the clock says the time and the
; signpost ends the walk. A text object over the town greets the player by name. It stands among the story's
; places (nothing runs into it: the park ends with a jump), so that the story's last page is the file's last.
town:   game G2D_LOAD, 0, "", 5, 0, 0, 0, 0
        game G2D_PRIORITY, 0, 0
        game G2D_FLAGS, 0, 0x21                 ; on the scene's layer and moved by the drag
        game G2D_COMMIT, 0, 0, 0, 0
        game HOT_SCROLL_AREA, 0, 1, 1920, 540
        game SND_PLAY, 5, "music.dat", 2, 100, 0, -1, -1, -1
        game G2D_TEXT, 9, "@Vs00, drag the town to look around and click what you find.", 0, 0, -1
        game G2D_PRIORITY, 9, 60
        game G2D_FLAGS, 9, 2
        game G2D_MOVE, 9, 24, 20, 0, 0, 0
        game G2D_SHOW, 9, 1
town_spots:
        game HOT_DEFINE, 0, 1, 260, 108, 128, 332    ; the tower and its lit windows
        game HOT_ON, 0, 0, 1, town_windows
        game HOT_DEFINE, 1, 1, 930, 380, 180, 70     ; the bench under the lamp
        game HOT_ON, 1, 0, 1, town_bench
        game HOT_DEFINE, 2, 1, 1460, 140, 100, 300   ; the clock tower
        game HOT_ON, 2, 0, 1, town_clock
        game HOT_DEFINE, 3, 1, 1784, 380, 112, 100   ; the signpost home
        game HOT_ON, 3, 0, 1, town_home
town_idle:
        wait 1
        jmp town_idle
town_windows:
        call town_talk
        game MSG_NAME, "Aki"
        .byte MSG_SHOW
        .slot "How many lit windows does the tower have?@I@P"
        game MSG_MACRO, 4, ""                   ; the pad starts from no digits (string variable 4)
        game VAR_SET, 2040, 2040, 4
        game VAR_SET, 2041, 2041, 2             ; at most two digits
        game VAR_SET, 2042, 2042, 1             ; the number pad
        game VAR_SET, 2045, 2045, 0
        game SYS_MODE_CHANGE, 12, 0             ; the number comes back in r15
        game MSG_PARAM_SLOT, 0, r15
        game MSG_NAME, "Aki"
        .byte MSG_SHOW
        .slot "You counted @Vi00. I count seven.@I@P"
        jmp town_done
town_bench:
        call town_talk
        game MSG_NAME, "Ren"
        .byte MSG_SHOW
        .slot "Two names are carved into this bench. What do they say?@I@P"
        game MSG_MACRO, 2, "Aki"
        game MSG_MACRO, 3, "Ren"
        game VAR_SET, 2040, 2040, 2             ; the first box's text goes into string variable 2
        game VAR_SET, 2041, 2041, 10
        game VAR_SET, 2042, 2042, 3             ; two text boxes
        game VAR_SET, 2043, 2043, 3             ; the second box's into string variable 3
        game VAR_SET, 2044, 2044, 10
        game VAR_SET, 2045, 2045, 0
        game SYS_MODE_CHANGE, 12, 0
        game MSG_NAME, ""
        .byte MSG_SHOW
        .slot "@Vs02 and @Vs03 sat here once.@I@P"
        jmp town_done
town_clock:
        call town_talk
        game MSG_NAME, ""
        .byte MSG_SHOW
        .slot "The clock says it is almost midnight.@I@P"
        jmp town_done
; While they talk the spots rest and the window shows; after it the window goes and the spots come back.
town_talk:
        game HOT_DEFINE, 0, 0, 0, 0, 0, 0
        game HOT_DEFINE, 1, 0, 0, 0, 0, 0
        game HOT_DEFINE, 2, 0, 0, 0, 0, 0
        game HOT_DEFINE, 3, 0, 0, 0, 0, 0
        call show_window
        ret
town_done:
        game MSG_NAME, ""
        game G2D_FREE, 10, -1
        game G2D_FREE, 11, -1
        jmp town_spots
town_home:
        game SND_FADE, 5, 0, 30
        game SCREEN_FADE_COLOR, 0, 0, 0
        game SCREEN_FADE, 0, 100, 30, 0
        wait 30
        game HOT_SCROLL_AREA, 0, -1, 0, 0
        ret

; ---------------------------------------------------------------- the station (fade through white)
station:
        game SCREEN_FADE_COLOR, 255, 255, 255
        game SCREEN_FADE, 0, 100, 30, 0
        wait 30
        game G2D_LOAD, 0, "", 4, 0, 0, 0, 0
        game G2D_COMMIT, 0, 0, 0, 0
        game SND_PLAY, 5, "music.dat", 2, 100, 0, -1, -1, -1
        game SCREEN_FADE, 100, 0, 30, 0
        wait 30
        game SND_PLAY, 6, "sound.dat", 11, 100, 1, 0, 0, 0 ; the station bell
        game MSG_NAME, ""
        game MSG_RUBY_TEXT, 0, "ruby: train"
        .byte MSG_SHOW
        .slot "The last train of the day pulls in.@I@P"
        game VAR_SYSFLAG_SET, 1538, 1538, 1     ; the station's scene opens in the scene list
        call ren_talks
        game SYS_TIME_SCALE, 100, 40, 60, 1
        game MSG_NAME, "Ren"
        game SND_VOICE_PLAY, 1, VOICES+16, -1
        .byte MSG_SHOW
        .slot "Time moves slowly here.@I@P"
        game SYS_TIME_SCALE, 40, 100, 60, 1

; ---------------------------------------------------------------- the evening: status, gallery picture, scene
evening:
        game VAR_SYSFLAG_SET, 1703, 1703, 1     ; chapter 4 reached
        call aki_talks
        game MSG_NAME, "Aki"
        game SND_VOICE_PLAY, 0, VOICES+17, -1
        .byte MSG_SHOW
        .slot "Let's check how we are doing.@I@P"
        call_script "", ENTRY_STATUS            ; --- status screen
evening_picture:
        ; The gallery picture (graphic.dat 100) zooms in over the scene; loading it opens it in the gallery.
        game G2D_LOAD, 8, "", 100, 0, 0, 0, 0
        game G2D_PRIORITY, 8, 40
        game G2D_COMMIT, 8, 0, 0, 0
        game G2D_ZOOM, 8, -1, 60, 100, 40, 1
        game G2D_ALPHA, 8, 0, 255, 40, 0
        wait 40
        game MSG_NAME, ""
        .byte MSG_SHOW
        .slot "(This picture is now in the gallery, and the music in the music room.)@I@P"
        game VAR_SCENE_UNLOCK, 0, 0             ; scene 0 can be replayed from the scene list
        game VAR_SYSFLAG_SET, 1536, 1536, 1
        game G2D_ALPHA, 8, 255, 0, 30, 0
        wait 30
        game G2D_FREE, 8, -1
        game VAR_FLAG_GET, 0
        pop r3
        game MSG_NAME, "Aki"
        jeq r3, 0, thanks_story
        game SND_VOICE_PLAY, 0, VOICES+18, -1
        .byte MSG_SHOW
        .slot "Thanks for walking with us, @Vs00.@I@P"
        jmp goodbye
thanks_story:
        game SND_VOICE_PLAY, 0, VOICES+19, -1
        .byte MSG_SHOW
        .slot "Thanks for listening to our story, @Vs00.@I@P"
goodbye:
        game VAR_SYSFLAG_SET, 1704, 1704, 1     ; chapter 5 reached
        ; Ren smiles as he says goodbye: entry 24, his smile drawn over his picture (which opens it in the gallery).
        game G2D_LOAD, 4, "", 24, 0, 0, 0, 0
        game G2D_PRIORITY, 4, 22
        game G2D_MOVE, 4, 560, 80, 0, 0, 0
        game G2D_COMMIT, 4, 0, 0, 0
        call ren_talks
        game MSG_NAME, "Ren"
        game SND_VOICE_PLAY, 1, VOICES+20, -1
        .byte MSG_SHOW
        .slot "Come back any time. Goodbye!@I@P"
        game SND_PLAY, 5, "music.dat", 0, 100, 0, -1, -1, -1 ; the title's theme ends the story
        game MSG_NAME, ""
        .byte MSG_SHOW
        .slot "The end.@I@P"
        game SND_FADE, 5, 0, 60
        game SCREEN_FADE_COLOR, 0, 0, 0
        game SCREEN_FADE, 0, 100, 60, 0
        wait 60
        ret

; ---------------------------------------------------------------- played from the extras menu
; "Play the evening": the park at night with its lights, both of them, the night music; then the evening.
from_extras:
        game G2D_LOAD, 0, "", 3, 0, 0, 0, 0
        game G2D_PRIORITY, 0, 0
        game G2D_COMMIT, 0, 0, 0, 0
        call place_aki
        call place_ren
        call show_window
        game SND_PLAY, 5, "music.dat", 2, 100, 0, -1, -1, -1
        game EFFECT_LOAD, 0, "", 0, 0, 0
        game EFFECT_POS, 0, -1, 1, 30, 0, 0
        game VAR_SYSFLAG_SET, 2054, 2054, 1
        call aki_talks
        jmp evening_picture

; ---------------------------------------------------------------- routines
.include "routines.inc"
