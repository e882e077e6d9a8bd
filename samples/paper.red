;redcode-94
;name Halvorn Paper
;author Halvorn developers
;strategy Four processes copy the four-line loop 2667 cells ahead; each copy
;strategy does the same, while the original carpet-bombs behind it.
;assert CORESIZE >= 800

        spl.a   1, 0
        spl.a   1, 0
silk    spl.a   @0, 2667
        mov.i   }silk, >silk
        mov.i   bomb, >2000
        jmp.a   silk
bomb    dat.f   >2667, >5334
        end
