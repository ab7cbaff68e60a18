; Called by the scenario where it shows the map screen (it leaves the destination in game variable 20: 0 the park, 1 the station).
; Not filled yet: returns at once.
        ret
