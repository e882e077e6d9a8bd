;redcode-94
;name Halvorn Scanner
;author Halvorn developers
;strategy Looks at every 37th cell and bombs the first that is not empty.
;assert CORESIZE >= 800

step    equ     37

        org     scan
scan    add.ab  #step, ptr
ptr     jmz.f   scan, 100
        mov.i   bomb, @ptr
        jmp.a   scan
bomb    dat.f   #0, #0
        end
