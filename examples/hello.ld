/* Lays out hello.s with a program header table, two loadable segments,
   a note segment and a stack segment of a type segdrop has no name for. */
ENTRY(_start)
PHDRS
{
    headers PT_PHDR PHDRS;
    text    PT_LOAD FILEHDR PHDRS;
    data    PT_LOAD;
    note    PT_NOTE;
    stack   PT_GNU_STACK FLAGS(6);
}
SECTIONS
{
    . = 0x08048000 + SIZEOF_HEADERS;
    .text : { *(.text) } :text
    .note.example : { *(.note.example) } :text :note
    . = ALIGN(0x1000) + (. & 0xFFF);
    .data : { *(.data) } :data
    /DISCARD/ : { *(.comment) *(.note.GNU-stack) }
}
