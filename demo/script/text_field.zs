; Called by the scenario where it shows a text entry field.
; Not filled yet: returns at once.
        ret
