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
; Built with -DANSWER (the BBS program), started for a line ("BBS.EXE 1"; not "1 LOCAL") it
; then answers one call on the line's COM port, as the BBS does through its modem: the port
; address comes from SERIAL.CFG and the BBS's name from TAMOBBS.CFG, both in the current
; directory (BOX.BAT makes the BBS directory current). It raises DTR before anything can
; ring and keeps it up, resets the modem (ATZ) and lets it filter telnet negotiation
; (ATNET1, DOSBox's modem), waits for RING, answers with ATA and on CONNECT writes a
; greeting that names the BBS and the line, then hangs up by dropping DTR. A key ends the
; wait; without a serial port at the address it says so and ends at once.
;
; Build: nasm -f bin -DTEXT='"BBS.TXT"' -DEXITCODE=9 [-DANSWER] -o BBS.EXE stand_in.asm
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
.exit:
%ifdef ANSWER
        call    answer_call
%endif
        mov     ax, 4C00h + EXITCODE
        int     21h

%ifdef ANSWER
; The call of the line named by the command tail (see the top).
answer_call:
        mov     si, 81h
        call    skip_blanks
        call    decimal
        jc      .done
        test    ax, ax
        jz      .done
        mov     [line_no], ax
        call    skip_blanks
        mov     di, local_word
        call    starts_with_word
        je      .done
        mov     dx, serial_cfg          ; "n:c,$hhh,irq,baud" lines, the first section
        call    read_file
        jc      .done
        mov     si, file_buf
.line:  cmp     byte [si], '['
        je      .done
        call    decimal
        jc      .next
        cmp     byte [si], ':'
        jne     .next
        cmp     ax, [line_no]
        jne     .next
        inc     si
        call    decimal
        jc      .done
        test    ax, ax                  ; a line without a COM port takes no call
        jz      .done
        mov     [com_no], ax
        cmp     word [si], ',$'
        jne     .done
        add     si, 2
        call    hexadecimal
        jc      .done
        mov     [com_base], ax
        jmp     .found
.next:  lodsb
        test    al, al
        jz      .done
        cmp     al, 10
        jne     .next
        jmp     .line
.done:  ret

.found: call    read_box_name
        mov     di, msg_buf             ; "Line 1 (COM2 at 2F8h)"
        mov     si, line_text
        call    append
        mov     ax, [line_no]
        call    append_decimal
        mov     si, com_text
        call    append
        mov     ax, [com_no]
        call    append_decimal
        mov     si, at_text
        call    append
        mov     ax, [com_base]
        call    append_hexadecimal
        mov     si, h_text
        call    append
        mov     [msg_name_end], di
        mov     dx, [com_base]          ; no UART there: every register reads FFh
        add     dx, 5
        in      al, dx
        cmp     al, 0FFh
        jne     .uart
        mov     si, no_port_text
        call    append
        call    print_message
        ret
.uart:  mov     si, waits_text
        call    append
        call    print_message

        mov     dx, [com_base]          ; 8N1, no interrupts, FIFO on
        inc     dx
        xor     al, al
        out     dx, al
        add     dx, 2
        mov     al, 80h
        out     dx, al
        sub     dx, 3
        mov     al, 1                   ; divisor 1: 115200 bit/s
        out     dx, al
        inc     dx
        xor     al, al
        out     dx, al
        add     dx, 2
        mov     al, 3
        out     dx, al
        dec     dx
        mov     al, 0C7h
        out     dx, al
        add     dx, 2                   ; DTR, RTS and OUT2 up before anything can ring
        mov     al, 0Bh
        out     dx, al
        call    drain_input

        mov     si, reset_command
        call    command_ok
        mov     si, telnet_command
        call    command_ok

.ringing:
        mov     word [wait_ticks], 0
        call    read_reply
        jc      .no_call
        mov     si, ring_text
        call    reply_starts_with
        jne     .ringing
        mov     si, answer_command
        call    send_text
.connecting:
        mov     word [wait_ticks], 60 * 18
        call    read_reply
        jc      .no_call
        mov     si, no_carrier_text
        call    reply_starts_with
        je      .ringing
        mov     si, connect_text
        call    reply_starts_with
        jne     .connecting

        mov     di, greet_buf           ; the greeting: CR LF, name, line, text
        mov     si, crlf_text
        call    append
        mov     si, box_name
        call    append
        mov     si, comma_line_text
        call    append
        mov     ax, [line_no]
        call    append_decimal
        mov     si, greeting_text
        call    append
        mov     byte [di], 0
        mov     si, greet_buf
        call    send_text
        call    hang_up
        mov     di, [msg_name_end]
        mov     si, answered_text
        call    append
        call    print_message
        ret
.no_call:
        call    hang_up
        mov     di, [msg_name_end]
        mov     si, no_call_text
        call    append
        call    print_message
        ret

; Waits until everything written has left the UART and the modem has passed it on, then
; drops DTR (the modem hangs up).
hang_up:
        mov     dx, [com_base]
        add     dx, 5
.empty: in      al, dx
        test    al, 40h
        jz      .empty
        mov     cx, 18                  ; about a second
.tick:  call    tick_count
        mov     bx, ax
.same:  sti
        hlt
        call    tick_count
        cmp     ax, bx
        je      .same
        loop    .tick
        mov     dx, [com_base]
        add     dx, 4
        xor     al, al
        out     dx, al
        ret

; Sends the command at si and waits up to 3 s for OK (a modem that does not answer is let be).
command_ok:
        call    send_text
        mov     word [wait_ticks], 3 * 18
.reply: call    read_reply
        jc      .over
        mov     si, ok_text
        call    reply_starts_with
        jne     .reply
.over:  ret

; Writes the zero-ended text at si to the UART.
send_text:
        mov     dx, [com_base]
.char:  lodsb
        test    al, al
        jz      .sent
        mov     ah, al
        add     dx, 5
.ready: in      al, dx
        test    al, 20h
        jz      .ready
        sub     dx, 5
        mov     al, ah
        out     dx, al
        jmp     .char
.sent:  ret

drain_input:
        mov     dx, [com_base]
        add     dx, 5
        in      al, dx
        test    al, 1
        jz      .empty
        sub     dx, 5
        in      al, dx
        jmp     drain_input
.empty: ret

; Reads the next non-empty line from the modem into reply, zero-ended. Carry set when a key
; was pressed or [wait_ticks] (0: no bound) passed first. Idles (HLT) between timer ticks.
read_reply:
        call    tick_count
        mov     [wait_start], ax
        mov     di, reply
.poll:  mov     dx, [com_base]
        add     dx, 5
        in      al, dx
        test    al, 1
        jz      .idle
        sub     dx, 5
        in      al, dx
        cmp     al, 13
        je      .end
        cmp     al, 10
        je      .end
        cmp     di, reply + 78
        jae     .poll
        stosb
        jmp     .poll
.end:   cmp     di, reply
        je      .poll
        mov     byte [di], 0
        clc
        ret
.idle:  mov     ah, 1
        int     16h
        jz      .no_key
        xor     ah, ah
        int     16h
        stc
        ret
.no_key:
        cmp     word [wait_ticks], 0
        je      .halt
        call    tick_count
        sub     ax, [wait_start]
        cmp     ax, [wait_ticks]
        jb      .halt
        stc
        ret
.halt:  sti
        hlt
        jmp     .poll

tick_count:
        push    es
        mov     ax, 40h
        mov     es, ax
        mov     ax, [es:6Ch]
        pop     es
        ret

; Equal (ZF) when reply starts with the zero-ended text at si.
reply_starts_with:
        mov     di, reply
.next:  lodsb
        test    al, al
        jz      .equal
        cmp     al, [di]
        jne     .differ
        inc     di
        jmp     .next
.equal: cmp     al, al
.differ:
        ret

; Equal (ZF) when the text at si starts with the upper-case word at di (zero-ended) in any
; case, followed by a blank or the end of the command tail.
starts_with_word:
        push    si
.next:  mov     al, [di]
        test    al, al
        jz      .end
        mov     ah, [si]
        and     ah, 0DFh
        cmp     ah, al
        jne     .out
        inc     si
        inc     di
        jmp     .next
.end:   mov     al, [si]
        cmp     al, ' '
        je      .out
        cmp     al, 13
.out:   pop     si
        ret

skip_blanks:
        cmp     byte [si], ' '
        jne     .done
        inc     si
        jmp     skip_blanks
.done:  ret

; The decimal number at si into ax (si past it); carry set when there is no digit.
decimal:
        xor     ax, ax
        xor     cx, cx
.digit: mov     bl, [si]
        sub     bl, '0'
        cmp     bl, 9
        ja      .end
        mov     dx, 10
        mul     dx
        xor     bh, bh
        add     ax, bx
        inc     si
        inc     cx
        jmp     .digit
.end:   cmp     cx, 1
        ret

hexadecimal:
        xor     ax, ax
        xor     cx, cx
.digit: mov     bl, [si]
        cmp     bl, '0'
        jb      .end
        cmp     bl, '9'
        jbe     .decimal
        or      bl, 20h
        cmp     bl, 'a'
        jb      .end
        cmp     bl, 'f'
        ja      .end
        sub     bl, 'a' - 10 - '0'
.decimal:
        sub     bl, '0'
        shl     ax, 4
        or      al, bl
        inc     si
        inc     cx
        jmp     .digit
.end:   cmp     cx, 1
        ret

; Reads the file named at dx into file_buf, zero-ended; carry set when it cannot be read.
read_file:
        mov     ax, 3D00h
        int     21h
        jc      .out
        mov     bx, ax
        mov     dx, file_buf
        mov     cx, file_size - 1
        mov     ah, 3Fh
        int     21h
        jc      .close
        mov     di, file_buf
        add     di, ax
        mov     byte [di], 0
.close: pushf
        mov     ah, 3Eh
        int     21h
        popf
.out:   ret

; The fourth line of TAMOBBS.CFG ("---  Name  ---") without its dashes into box_name.
read_box_name:
        mov     di, box_name
        mov     si, default_name
        call    append
        mov     byte [di], 0
        mov     dx, box_cfg
        call    read_file
        jc      .done
        mov     si, file_buf
        mov     cx, 3
.skip:  lodsb
        test    al, al
        jz      .done
        cmp     al, 10
        jne     .skip
        loop    .skip
.lead:  mov     al, [si]
        cmp     al, '-'
        je      .drop
        cmp     al, ' '
        jne     .copy
.drop:  inc     si
        jmp     .lead
.copy:  mov     di, box_name
.char:  lodsb
        cmp     al, ' '
        jb      .cut
        cmp     di, box_name + 60
        jae     .cut
        stosb
        jmp     .char
.cut:   cmp     di, box_name
        je      .keep
        mov     al, [di - 1]
        cmp     al, '-'
        je      .back
        cmp     al, ' '
        jne     .keep
.back:  dec     di
        jmp     .cut
.keep:  cmp     di, box_name
        je      read_box_name.done      ; an empty name: the default stays
        mov     byte [di], 0
.done:  ret

; Appends the zero-ended text at si to di (di past it, not ended).
append: lodsb
        test    al, al
        jz      .done
        stosb
        jmp     append
.done:  ret

append_decimal:
        mov     bx, 10
        xor     cx, cx
.divide:
        xor     dx, dx
        div     bx
        push    dx
        inc     cx
        test    ax, ax
        jnz     .divide
.put:   pop     ax
        add     al, '0'
        stosb
        loop    .put
        ret

append_hexadecimal:
        mov     cx, 4
        mov     bx, ax
        xor     dx, dx                  ; leading zeros are left out
.nibble:
        rol     bx, 4
        mov     al, bl
        and     al, 0Fh
        jnz     .put
        test    dx, dx
        jnz     .put
        cmp     cx, 1
        jne     .skip
.put:   inc     dx
        add     al, '0'
        cmp     al, '9'
        jbe     .store
        add     al, 'A' - '9' - 1
.store: stosb
.skip:  loop    .nibble
        ret

; Writes msg_buf up to di and a line end on the screen.
print_message:
        mov     si, crlf_text
        call    append
        mov     dx, msg_buf
        mov     cx, di
        sub     cx, dx
        mov     bx, 1
        mov     ah, 40h
        int     21h
        ret

local_word      db      'LOCAL', 0
serial_cfg      db      'SERIAL.CFG', 0
box_cfg         db      'TAMOBBS.CFG', 0
default_name    db      'The BBS', 0
line_text       db      'Line ', 0
com_text        db      ' (COM', 0
at_text         db      ' at ', 0
h_text          db      'h)', 0
no_port_text    db      ': there is no serial port at this address, so no call can come in.', 0
waits_text      db      ' waits for a call (a key ends the wait).', 0
answered_text   db      ' answered a call and hung up.', 0
no_call_text    db      ' took no call.', 0
reset_command   db      'ATZ', 13, 0
telnet_command  db      'ATNET1', 13, 0
answer_command  db      'ATA', 13, 0
ok_text         db      'OK', 0
ring_text       db      'RING', 0
connect_text    db      'CONNECT', 0
no_carrier_text db      'NO CARRIER', 0
comma_line_text db      ', line ', 0
greeting_text   db      ': the telkaro demo BBS (a DOS stand-in) answered your call.', 13, 10
                db      'It hangs up now. Good bye.', 13, 10, 0
crlf_text       db      13, 10, 0
line_no         dw      0
com_no          dw      0
com_base        dw      0
wait_start      dw      0
wait_ticks      dw      0
msg_name_end    dw      0
file_size       equ     4096
file_buf        equ     line + 512
reply           equ     file_buf + file_size
msg_buf         equ     reply + 80
box_name        equ     msg_buf + 256
greet_buf       equ     box_name + 64
%endif

%defstr exit_text EXITCODE
started db      ' started with the parameters "'
started_size equ $ - started
ending  db      '", ends with exit code ', exit_text, 13, 10
ending_size equ $ - ending
log_name db     'C:\STANDIN.LOG', 0
line_end dw     0
line:                                   ; the line is built past the program's end
