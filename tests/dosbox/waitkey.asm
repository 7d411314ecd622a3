; A test stand-in: a tiny DOS .COM program that waits for a key and then ends, as a DOS
; program that asks something would. With no one at DOSBox's keyboard it never ends, so
; it shows that a session is stopped at its time bound.
;
; Build: nasm -f bin -o WAITKEY.COM waitkey.asm
        org     100h
        xor     ah, ah                  ; BIOS: wait for a key
        int     16h
        mov     ax, 4C00h
        int     21h
