; A test stand-in, not a program of the BBS package: a tiny DOS .COM program that is copied
; under the names of the programs the generated batch files start (BBS.EXE, TAMOBBS.EXE,
; X00.EXE, GSZ.EXE, ...). DOS runs it by its content, whatever the extension.
;
; It appends one line to C:\STUBLOG.TXT: its own full path, then its command tail as DOS
; passed it. Its exit code comes from the file of the same name with the extension ".RC"
; beside it (BBS.RC for C:\BOX\BBS.EXE): each run takes the first byte of that file as
; its exit code and writes the file back without it, deleting it when it is used up; with
; no such file the exit code is 0. A test thus scripts a sequence of exit codes per
; program and steers a batch through its errorlevel tests and out of its loops.
;
; Build: nasm -f bin -o LOGSTUB.COM logstub.asm
        org     100h

start:
        mov     es, [2Ch]               ; environment segment
        xor     di, di
.scan:  cmp     word [es:di], 0         ; the environment ends with two zero bytes
        je      .found
        inc     di
        jmp     .scan
.found: add     di, 4                   ; skip the zeros and the string count
        mov     si, path
.copy:  mov     al, [es:di]             ; copy the program's own path
        mov     [si], al
        inc     di
        inc     si
        test    al, al
        jnz     .copy
        dec     si
        mov     [pathend], si
        push    ds
        pop     es

        ; open the log for writing, create it when missing, append at its end
        mov     dx, logname
        mov     ax, 3D01h
        int     21h
        jnc     .opened
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      .exitcode
.opened:
        mov     bx, ax
        mov     ax, 4202h
        xor     cx, cx
        xor     dx, dx
        int     21h
        mov     dx, path                ; the path
        mov     cx, [pathend]
        sub     cx, dx
        mov     ah, 40h
        int     21h
        xor     cx, cx                  ; the command tail as given
        mov     cl, [80h]
        mov     dx, 81h
        mov     ah, 40h
        int     21h
        mov     dx, crlf
        mov     cx, 2
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h

.exitcode:
        mov     si, [pathend]           ; replace the extension by RC
.back:  dec     si
        cmp     si, path
        jb      .done
        cmp     byte [si], '.'
        jne     .back
        mov     word [si+1], 'RC'
        mov     byte [si+3], 0
        mov     dx, path                ; read the remaining exit codes
        mov     ax, 3D00h
        int     21h
        jc      .done
        mov     bx, ax
        mov     dx, codes
        mov     cx, codes_size
        mov     ah, 3Fh
        int     21h
        jnc     .read
        xor     ax, ax
.read:  mov     [count], ax
        mov     ah, 3Eh
        int     21h
        cmp     word [count], 0
        je      .done
        mov     al, [codes]             ; the first one is this run's exit code
        mov     [code], al
        cmp     word [count], 1
        ja      .rewrite
        mov     dx, path                ; used up: delete the file
        mov     ah, 41h
        int     21h
        jmp     .done
.rewrite:
        mov     dx, path                ; write the rest back
        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        jc      .done
        mov     bx, ax
        mov     dx, codes + 1
        mov     cx, [count]
        dec     cx
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
.done:
        mov     al, [code]
        mov     ah, 4Ch
        int     21h

logname db      'C:\STUBLOG.TXT', 0
crlf    db      13, 10
code    db      0
pathend dw      0
count   dw      0
codes_size equ  64
codes   times codes_size db 0
path    times 128 db 0
