# A small i386 Linux program that prints a greeting and exits. Its data
# segment carries a lookup table of 6000 bytes so that one segment is larger
# than a single copy chunk.
        .section .text
        .globl _start
_start:
        movl    $4, %eax                # write(1, greeting, length)
        movl    $1, %ebx
        movl    $greeting, %ecx
        movl    $greeting_end - greeting, %edx
        int     $0x80
        movl    $1, %eax                # exit(0)
        xorl    %ebx, %ebx
        int     $0x80

        .section .data
greeting:
        .ascii  "hello from the example\n"
greeting_end:
        .balign 4
table:
        .set    value, 0
        .rept   1500
        .long   value * 2654435761
        .set    value, value + 1
        .endr

        .section .note.example, "a"
        .balign 4
        .long   8                       # name size, with its zero
        .long   4                       # descriptor size
        .long   1                       # type
        .asciz  "example"
        .long   0x00010000              # descriptor: version 1.0
