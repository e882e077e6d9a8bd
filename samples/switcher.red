;redcode-94
;name Halvorn Switcher
;author Halvorn developers
;strategy Keeps its choice of strategy in P-space and switches between a
;strategy stone and an imp after every lost round.
;assert CORESIZE >= 800

state   equ     1
step    equ     2365

        org     think
think   ldp.ab  #0, result
        ldp.ab  #state, choice
        jmn.b   keep, result
        add.ab  #1, choice
        mod.ab  #2, choice
        stp.b   choice, #state
keep    jmz.b   stone, choice
        jmp.a   imp
result  dat.f   #0, #0
choice  dat.f   #0, #0

stone   add.ab  #step, bomb
        mov.i   bomb, @bomb
        jmp.a   stone
bomb    dat.f   #0, #0

imp     mov.i   $0, $1
        end
