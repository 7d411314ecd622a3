; A program stand-in of the telkaro demo distribution in the form DOS can run: a tiny .COM
; program (DOS runs it by its content, whatever the extension), not a program of the BBS
; package. It starts with a jump over the stand-in text, so that the host command
; interpreter still recognises it by that text (its first line after the jump is the
; stand-in marker; the text ends at a zero byte).
;
; Under DOS it writes one line on the screen and appends it to C:\STANDIN.LOG:
;   C:\BOX\BBS.EXE started with the parameters "1 LOCAL", ends with exit code 9
; and ends with the exit code EXITCODE (chosen per program so that the batch files of the
; BBS come to their end).
;
; Build: nasm -f bin -DTEXT='"BBS.TXT"' -DEXITCODE=9 -o BBS.EXE stand_in.asm
        org     100h

        jmp     near start
text:   incbin  TEXT
        db      0

start:  cld
        mov     es, [2Ch]               ; environment segment
        xor     di, di
.scan:  cmp     word [es:di], 0         ; the environment ends with two zero bytes
        je      .found
        inc     di
        jmp     .scan
.found: add     di, 4                   ; skip the zeros and the string count
        mov     si, line
.copy:  mov     al, [es:di]             ; the program's own path
        test    al, al
        jz      .copied
        mov     [si], al
        inc     di
        inc     si
        cmp     si, line + 128
        jb      .copy
.copied:
        push    ds
        pop     es
        mov     di, si
        mov     si, started
        mov     cx, started_size
        rep     movsb
        xor     cx, cx                  ; the command tail, without its leading blanks
        mov     cl, [80h]
        mov     si, 81h
.blank: jcxz    .tail
        cmp     byte [si], ' '
        jne     .tail
        inc     si
        dec     cx
        jmp     .blank
.tail:  rep     movsb
        mov     si, ending
        mov     cx, ending_size
        rep     movsb
        mov     [line_end], di

        mov     dx, line                ; on the screen (standard output)
        mov     cx, di
        sub     cx, dx
        mov     bx, 1
        mov     ah, 40h
        int     21h

        mov     dx, log_name            ; appended to the log, created when missing
        mov     ax, 3D01h
        int     21h
        jnc     .opened
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      .exit
.opened:
        mov     bx, ax
        mov     ax, 4202h
        xor     cx, cx
        xor     dx, dx
        int     21h
        mov     dx, line
        mov     cx, [line_end]
        sub     cx, dx
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
.exit:  mov     ax, 4C00h + EXITCODE
        int     21h

%defstr exit_text EXITCODE
started db      ' started with the parameters "'
started_size equ $ - started
ending  db      '", ends with exit code ', exit_text, 13, 10
ending_size equ $ - ending
log_name db     'C:\STANDIN.LOG', 0
line_end dw     0
line:                                   ; the line is built past the program's end
