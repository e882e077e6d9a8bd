;redcode-94
;name Halvorn Imp
;author Halvorn developers
;strategy The smallest warrior: copies itself one cell ahead, forever.
;assert CORESIZE >= 32

        mov.i   $0, $1
        end
