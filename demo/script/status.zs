; Called by the scenario where it shows the status screen.
; Not filled yet: returns at once.
        ret
