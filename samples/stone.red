;redcode-94
;name Halvorn Stone
;author Halvorn developers
;strategy Drops DAT bombs every few cells while moving the aim forward.
;assert CORESIZE >= 800

step    equ     2365

        org     loop
loop    add.ab  #step, bomb
        mov.i   bomb, @bomb
        jmp.a   loop
bomb    dat.f   #0, #0
        end
