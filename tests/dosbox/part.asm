; A test stand-in, not part of any real distribution: a tiny DOS .COM program that plays
; one self-extracting archive part of the distribution. Run in a directory, it creates
; (or overwrites) PARTn.TXT there, holding "PART n:" and its command tail; part 1 also
; delivers PKUNZIP.EXE, as the installer expects of one of the parts. It ends with exit
; code 0, or 1 when a file cannot be written (a write-protected drive).
;
; Build: nasm -f bin -DPART=n -o PARTn.COM part.asm   (n = 1 to 4)
        org     100h

%ifndef PART
%define PART 1
%endif

start:
        mov     dx, textname
        mov     si, text
        mov     cx, text_size
        call    write_file
        jc      failed
        xor     cx, cx                  ; then the command tail
        mov     cl, [80h]
        mov     si, 81h
        call    append
        jc      failed
        mov     si, crlf
        mov     cx, 2
        call    append
        jc      failed
%if PART == 1
        mov     dx, unzipname
        mov     si, unzip
        mov     cx, unzip_size
        call    write_file
        jc      failed
%endif
        mov     ax, 4C00h
        int     21h
failed:
        mov     ax, 4C01h
        int     21h

; Creates the file named at DX (truncating it) and writes CX bytes from SI.
write_file:
        push    cx
        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        pop     cx
        jc      .done
        mov     bx, ax
        mov     dx, si
        mov     ah, 40h
        int     21h
        pushf
        mov     ah, 3Eh
        int     21h
        popf
.done:  ret

; Appends CX bytes from SI to the text file.
append:
        push    cx
        mov     dx, textname
        mov     ax, 3D01h
        int     21h
        pop     cx
        jc      .done
        mov     bx, ax
        push    cx
        mov     ax, 4202h
        xor     cx, cx
        xor     dx, dx
        int     21h
        pop     cx
        mov     dx, si
        mov     ah, 40h
        int     21h
        pushf
        mov     ah, 3Eh
        int     21h
        popf
.done:  ret

textname db     'PART', '0' + PART, '.TXT', 0
text    db      'PART ', '0' + PART, ':'
text_size equ   $ - text
crlf    db      13, 10
unzipname db    'PKUNZIP.EXE', 0
unzip   db      'Test stand-in for the unzip program.', 13, 10
unzip_size equ  $ - unzip
