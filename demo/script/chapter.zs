; Called by the scenario where it shows chapter select.
; Not filled yet: returns at once.
        ret
