; Called by the scenario where it shows the name entry screen (it leaves the name in message string variable 0).
; Not filled yet: returns at once.
        ret
