; ZAVRU-FLI viewer: the 6502 program at the start of every saved .prg.
;
; Assembled with 64tass into a flat image of C64 memory $0800-$1FFF (6144 bytes). The
; converter copies it into the .prg, patches the seven sprite colours into setSpriteColours
; and appends the picture data, whose addresses this program's raster timing fixes:
;
;   $0280-$08BF  bitmap of text rows 2-6 (delivered at $8000-$863F, moved here at start)
;   $2000-$3FFF  eight screens and sprite blocks of the top part (VIC-II bank 0)
;   $48C0-$5B7F  bitmap of text rows 7-21 (bank 1)
;   $6000-$7FFF  eight screens and sprite blocks of the bottom part (bank 1)
;
; Written for a PAL C64 (VIC-II 6569: 63 cycles per raster line, 312 lines); on an NTSC
; machine or a Drean PAL-N one palCheck says so and returns to BASIC. Cycles of a raster line are counted 1-63;
; the raster counter and the raster interrupt change in cycle 1. A comment such as 65/17
; gives the raster line and cycle of a store's write.

        .cpu "6502i"            ; the undocumented SAX (store A AND X) is used below

; ---------------------------------------------------------------------------------------
; Hardware

cpuPort         = $01
vicSpriteX      = $d000         ; sprite n: X at $d000 + 2n, Y at $d001 + 2n
vicSpriteXHigh  = $d010
vicControl1     = $d011         ; mode, display enable, rows, YSCROLL, raster compare bit 8
vicRaster       = $d012
vicSpriteOn     = $d015
vicControl2     = $d016
vicSpriteYExp   = $d017
vicMemory       = $d018         ; screen (bits 4-7) and bitmap (bit 3) within the bank
vicIrqLatch     = $d019
vicIrqEnable    = $d01a
vicSpritePrio   = $d01b
vicSpriteMulti  = $d01c
vicSpriteXExp   = $d01d
vicBorder       = $d020
vicSpriteMc0    = $d025
vicSpriteMc1    = $d026
vicSpriteColour = $d027
cia1IrqControl  = $dc0d
cia2PortA       = $dd00         ; bits 0-1: VIC-II bank, inverted (%11 bank 0, %10 bank 1)
cia2IrqControl  = $dd0d
irqVector       = $fffe

topBitmapLoaded = $8000         ; where the .prg delivers the bitmap of text rows 2-6
topBitmap       = $0280         ; where the VIC-II reads it
topBitmapSize   = 1600

firstIrqLine    = 56
secondIrqLine   = 57

; Sprite Y positions of sprites 0-4.
spriteY0 = vicSpriteX + 1
spriteY1 = vicSpriteX + 3
spriteY2 = vicSpriteX + 5
spriteY3 = vicSpriteX + 7
spriteY4 = vicSpriteX + 9

; ---------------------------------------------------------------------------------------
; The BASIC line 10 SYS 2062, loaded at $0801

        * = $0800
        .byte 0                 ; the byte before a BASIC program
        .word $080c             ; link to the next line (LOAD relinks it anyway)
        .word 10                ; line number
        .byte $9e               ; SYS
        .text "2062"
        .byte 0                 ; end of the line
        .word 0                 ; end of the program
        .byte 0

        .cerror * != $080e, "SYS 2062 does not reach the entry: ", *
sysEntry
        jmp palCheck            ; a PAL machine goes on to viewerInit

; ---------------------------------------------------------------------------------------
; viewerInit: VIC-II, sprites, memory configuration and interrupts. Runs once, with
; interrupts off; the move of the top bitmap later overwrites it together with the BASIC
; line.

        .cerror * != $0811, "viewerInit misplaced: ", *
viewerInit
        sei
        lda #$1f
        sta vicSpriteMulti      ; sprites 0-4 multicolour
        jsr setSpriteColours
        lda #$00
        sta vicBorder           ; black border
        sta vicControl1         ; display off
        lda #$1f
        sta vicSpriteOn         ; sprites 0-4 on
        sta vicSpriteXExp       ; x-expanded
        sta vicSpritePrio       ; behind the bitmap's 1-bits
        ; Sprite s stands at X = 64 + 48s, behind cell columns 2 + 6s to 7 + 6s.
        lda #$40
        sta vicSpriteX + 0
        lda #$70
        sta vicSpriteX + 2
        lda #$a0
        sta vicSpriteX + 4
        lda #$d0
        sta vicSpriteX + 6
        lda #$00
        sta vicSpriteX + 8
        lda #$10
        sta vicSpriteXHigh      ; sprite 4 at X = 256
        lda #$35
        sta cpuPort             ; KERNAL and BASIC out while the vector is set
        lda #<rasterIrqFirst
        sta irqVector
        lda #>rasterIrqFirst
        sta irqVector + 1
        lda #$7f
        sta cia1IrqControl      ; no CIA interrupts
        sta cia2IrqControl
        lda vicIrqEnable
        ora #$01
        sta vicIrqEnable        ; raster interrupt on
        lda vicControl1
        and #$7f
        sta vicControl1         ; raster compare bit 8 clear
        lda #$25
        sta cpuPort             ; RAM everywhere, I/O at $d000; bit 5 keeps the cassette motor off
        lda #firstIrqLine
        sta vicRaster
        jmp relocateTopBitmap

        .cerror * > $08a2, "viewerInit too long: ", *

; ---------------------------------------------------------------------------------------
; relocateTopBitmap: $8000-$863F -> $0280-$08BF in seven overlapping pages, then the
; interrupts are opened and the main loop idles. $8540-$85FF is copied twice.

        * = $08c0
relocateTopBitmap
        ldx #0
-       lda topBitmapLoaded + $000,x
        sta topBitmap + $000,x
        lda topBitmapLoaded + $100,x
        sta topBitmap + $100,x
        lda topBitmapLoaded + $200,x
        sta topBitmap + $200,x
        lda topBitmapLoaded + $300,x
        sta topBitmap + $300,x
        lda topBitmapLoaded + $400,x
        sta topBitmap + $400,x
        lda topBitmapLoaded + $500,x
        sta topBitmap + $500,x
        lda topBitmapLoaded + topBitmapSize - $100,x
        sta topBitmap + topBitmapSize - $100,x
        inx
        bne -
        ldx #$ff
        txs
        inc vicIrqLatch         ; writes the pending bits back: acknowledged
        lda cia1IrqControl      ; reading clears whatever the CIAs had pending
        lda cia2IrqControl
        cli
mainLoop
        jmp mainLoop

; ---------------------------------------------------------------------------------------
; rasterIrqFirst, raster line 56. The main loop's JMP leaves the entry uncertain by
; three cycles; this handler arms the interrupt of line 57 and waits for it in NOPs,
; whose two cycles leave only one cycle of uncertainty.

        .cerror * != $08ff, "rasterIrqFirst misplaced: ", *
rasterIrqFirst
        sta registerSaveArea + 0
        stx registerSaveArea + 1
        sty registerSaveArea + 2
        lda #<rasterIrqSecond
        sta irqVector
        lda #>rasterIrqSecond
        sta irqVector + 1
        lda #secondIrqLine
        sta vicRaster
        inc vicIrqLatch
        tsx                     ; the stack pointer with the main loop's return frame
        cli
        .rept 14
        nop                     ; the interrupt of line 57 arrives in here
        .endrept

; ---------------------------------------------------------------------------------------
; rasterIrqSecond, raster line 57, entered in cycle 10 or 11. Its return frame is dropped:
; the final RTI returns to the main loop. The compare reads the raster counter in cycle 63
; of line 57 (entry in cycle 10: equal, the branch takes 3 cycles) or in cycle 1 of line 58
; (entry in cycle 11: not equal, 2 cycles), so the JSR begins in cycle 4 of line 58 on
; every frame and displayFrame's first instruction in cycle 10.

        .cerror * != $092a, "rasterIrqSecond misplaced: ", *
rasterIrqSecond
        txs
        ldx #8
-       dex
        bne -
        bit $00
        nop
        lda #secondIrqLine
        cmp vicRaster
        beq +
+       jsr displayFrame
        lda #<rasterIrqFirst
        sta irqVector
        lda #>rasterIrqFirst
        sta irqVector + 1
        lda #firstIrqLine
        sta vicRaster
        inc vicIrqLatch
        lda registerSaveArea + 0
        ldx registerSaveArea + 1
        ldy registerSaveArea + 2
        rti

        .cerror * > $0959, "rasterIrqSecond too long: ", *

; ---------------------------------------------------------------------------------------
; palCheck: the entry from BASIC, before anything is changed. The timing of this program
; is counted for the PAL VIC-II, 312 raster lines of 63 cycles; the NTSC VIC-II has 263
; lines of 65 cycles (6567R8), the first NTSC chips 262 lines of 64 (6567R56A), and the
; Drean C64 of Argentina (PAL-N, 6572) 312 lines of 65; on any of these the picture would
; fall apart.
;
; The raster counter tells them apart. Only PAL and PAL-N have the lines 263-311: the check
; watches the counter until it shows one of them, or goes back below 256 after passing 255
; without one (NTSC). Between PAL and PAL-N only the length of a line differs, and that is
; measured in lines 263-311, where no badline ever takes the bus: from the start of one of
; them the CPU counts 1276 cycles, which is 20 lines and 16-22 cycles on PAL but only 19
; lines and 41-47 cycles on PAL-N, and reads the counter again. A line seen too late in the
; frame to leave 20 lines before line 312 waits for the next frame's 263.
;
; On PAL the viewer then starts as if BASIC had called it directly. Elsewhere a message says
; why nothing shows, printed through the KERNAL (its ROM is still switched in), and the
; program returns to BASIC with the machine as it found it.

ntscLines       = 263           ; lines from here on exist only on PAL and PAL-N
measuredLines   = 20            ; the lines the CPU's count spans on PAL
lastStartLine   = 287           ; the last line to measure from: 288 + 20 stays below 312
measureLoops    = 253           ; 5 cycles a pass: with the code around it, 1276 cycles
chrout          = $ffd2         ; KERNAL: print the character in A

        * = $0960
palCheck
        .page                   ; no branch below may cross a page: its cycles are counted
        php                     ; BASIC's interrupt flag, for the way back
        sei                     ; an interrupt in the loop could hide the lines it watches
        ldx #0                  ; 1 once a line of 256-262 was seen
watchLines
        lda vicRaster           ; bits 0-7 of the line
        ldy vicControl1         ; bit 7: bit 8 of the line
        cmp vicRaster
        bne watchLines          ; the line changed between the reads: read it again
        cpy #$80
        bcc belowLine256
        cmp #<ntscLines
        bcs palLines
        ldx #1                  ; 256-262: every machine has them
        bne watchLines
palLines                        ; 263-311: PAL or PAL-N
        cmp #<lastStartLine + 1
        bcc measureLine
        ldx #0                  ; too late in the frame: the next frame's 263
        beq watchLines
measureLine
-       cmp vicRaster           ; reads in cycle 1-7 of the next line, when it sees it
        beq -
        clc
        adc #measuredLines + 1  ; that line + 20
        ldy #measureLoops
-       dey
        bne -
        cmp vicRaster           ; 1276 cycles after the read that saw the line begin
        beq isPal
        bcc isPal
        ldx #dreanMessage - messages  ; one line short: the lines are longer than PAL's
        bne notPal
belowLine256
        cpx #1
        bcc watchLines          ; not past 255 yet
        ldx #ntscMessage - messages  ; back below 256 without a line of 263: NTSC
notPal
        plp
-       lda messages,x
        beq +
        jsr chrout              ; keeps X
        inx
        bne -
+       rts
isPal
        plp
        jmp viewerInit
        .endpage

messages
ntscMessage
        .text "THIS PICTURE NEEDS A PAL C64", 13, 0
dreanMessage
        .text "THIS PICTURE NEEDS A PAL C64", 13
        .text "(A DREAN PAL-N C64 CANNOT SHOW IT)", 13, 0
palCheckEnd

        .cerror ntscMessage != messages, "the NTSC message must come first"
        .cerror * > $112d, "palCheck too long: ", *

; ---------------------------------------------------------------------------------------
; displayFrame: one frame of the picture, from cycle 10 of raster line 58 to line 230.
;
; Picture line p (0-159) is raster line 69 + p. The five sprites are started on line 65,
; their data counters crunched on line 68 so that every value shows on two lines from 5
; on, and from line 70 on every line is a badline forced by a $d011 write in cycle 14.
; The VIC-II then takes the bus from cycle 15 (screen reads) to cycle 4 of the next line
; (sprites 0-4), so each picture line gives the CPU exactly cycles 5-14: a load and two
; stores, $d018 (screen and sprite pointers of the next line) in cycle 10 and $d011 in
; cycle 14. On a badline forced after cycle 14's row-counter check the row counter keeps
; counting, and the first three screen reads return $ff (light grey frame columns).
;
; The stall itself keeps the timing: from line 66 on, every instruction that is cut by the
; sprite fetches resumes in cycle 5. Only the wait for line 65 depends on the cycles the
; badlines of the black area took. The first frame after start-up has no badlines at all
; (the display was off in line 48), so its groups are not held and run ahead; it leaves
; $d011 = $7d, and from the second frame on every frame is timed alike.

        * = $112d
displayFrame
        lda #65
-       cmp vicRaster
        bne -                   ; the compare that sees 65 reads in cycle 2 of line 65
        lda #$00
        bit $00
        nop
        nop
        sta vicSpriteYExp       ; 65/17: no Y-expansion, so the flip-flops stay set
        lda #65
        sta spriteY0            ; 65/23: all five at Y = 65: their fetch starts in
        sta spriteY1            ; 65/27  cycle 55 with data counter 0; the pointers
        sta spriteY2            ; 65/31  come from screen $5000 of bank 1 (zero) and
        sta spriteY3            ; 65/35  show the empty block $4000 on lines 66-68
        sta spriteY4            ; 65/39
        nop
        nop
        nop
        nop
        nop
        nop
        ; The sprites' fetch begins in cycle 55 of this line. The JSR's two stack writes
        ; fall in cycles 55 and 56, which the CPU may still use, and its next read waits
        ; for the bus: the CPU resumes in cycle 5 of line 66 whichever of those cycles
        ; the VIC-II took the bus in.
        jsr justReturn          ; 65/52-66/5, then 66/6-11 for the RTS
        lda #$c0
        bit $00
        .rept 24
        nop                     ; the sprite fetches cut this run: 66/55-67/4
        .endrept
        sta spriteY0            ; 67/18: Y = 192, where the second start of the
        sta spriteY1            ; 67/22  sprites follows the end of the first
        sta spriteY2            ; 67/26
        sta spriteY3            ; 67/30
        sta spriteY4            ; 67/34
        lda #$ff
        bit $00
        nop
        nop
        nop
        nop
        nop
        sta vicSpriteYExp       ; 67/53: the flip-flops toggle in cycle 55: reset
        ldx #$00                ; 67/54, operand read in 68/5
        nop
        nop
        nop
        stx vicSpriteYExp       ; 68/15: crunch, data counter 9 with base 6 -> 5
        sta vicSpriteYExp,x     ; 68/20: Y-expansion for the rest of the frame
        lda #$d3
        ldx #$0f
        nop
        nop
        nop
        nop
        nop
        sta cia2PortA           ; 68/38: VIC-II bank 0
        lda #$80
        sta vicMemory           ; 68/44: screen $2000, pointers of picture line 0
        lda #$3d
        sta vicControl1         ; 68/50: bitmap, display on, YSCROLL 5: 69 is a badline
        lda #$90
        sta vicMemory           ; 69/6: screen $2400, after the pointers of sprites 3, 4
        ldy #$b2
        stx vicBorder           ; 69/12: light grey border

        ; Picture lines 1-159, one group each. The first store of a group lands in cycle
        ; 10, the second in cycle 14. Pixel line l of a cell row is on raster lines with
        ; raster AND 7 = (l + 5) AND 7, which is also the YSCROLL the group writes.
        .for pictureLine = 1, pictureLine < 160, pictureLine += 1
          pixelLine := pictureLine % 8
          cellRow := pictureLine / 8
          .if pictureLine == 40
            ; The switch to the bottom part: bank 1, with $d018 = $80 now screen $6000.
            ; This line's sprite pointers and data were fetched from bank 0.
            lda #$a5
            stx cia2PortA       ; X = $d2: bank 1
            sta vicControl1
          .elsif pixelLine == 0 && cellRow < 5
            lda #$b5
            sax vicMemory       ; $b5 AND $d0 = $90: screen $2400
            sta vicControl1
          .elsif pixelLine == 0
            lda #$a5
            sax vicMemory       ; $a5 AND $d0 = $80: screen $6000
            sta vicControl1
          .elsif pixelLine == 1
            lda #$a6
            sta vicMemory       ; screen +$2800
            sta vicControl1
          .elsif pixelLine == 2
            ldx #$b7
            stx vicMemory       ; screen +$2c00
            stx vicControl1
          .elsif pixelLine == 3
            lda #$f0
            sta vicMemory       ; screen +$3c00
            sax vicControl1     ; $f0 AND $b7 = $b0
          .elsif pixelLine == 4
            lda #$e1
            sta vicMemory       ; screen +$3800
            sax vicControl1     ; $e1 AND $b7 = $a1
          .elsif pixelLine == 5
            ; Cell row 4 keeps $d2 in X for the bank switch of picture line 40.
            ldx #(cellRow == 4) ? $d2 : $d0
            sax vicMemory       ; $e1 AND X = $c0: screen +$3000
            sty vicControl1     ; $b2
          .elsif pixelLine == 6
            lda #$b3
            stx vicMemory       ; X: screen +$3400
            sta vicControl1
          .elsif cellRow < 5
            lda #$a4
            sax vicMemory       ; $a4 AND X = $80: screen $2000
            sta vicControl1
          .else
            lda #$b4
            sax vicMemory       ; $b4 AND $d0 = $90: screen $6400
            sta vicControl1
          .endif
        .endfor

        ; After the picture: black, no badline, and the sprites run out invisibly.
        lda #$00
        sta vicBorder           ; 229/10: black border
        lda #$7c
        sta vicControl1         ; 229/16: extended colour and bitmap (black), YSCROLL 4
        ldx #$02
        bit $00
        .rept 6
        nop
        .endrept
        stx cia2PortA           ; 229/37: bank 1
        lda #$c8
        sta vicControl2         ; 229/43: 40 columns, no multicolour, scroll 0
        lda #$48
        sta vicMemory           ; 229/49: screen $5000, whose sprite pointers are zero
        lda #$00
        sta vicSpriteYExp       ; 229/55: no Y-expansion
        lda #$7d
        bit $00
        nop
        nop
        nop
        sta vicControl1         ; 230/19: black, display on, YSCROLL 5
justReturn
        rts

        .cerror * > $16e3, "displayFrame too long: ", *

; ---------------------------------------------------------------------------------------
; setSpriteColours: the converter patches the seven operands at $1c01 + 5k.

        * = $1c00
setSpriteColours
colourOperand0 = * + 1          ; the converter's build reads these two labels
        lda #9
        sta vicSpriteMc0
colourOperand1 = * + 1
        lda #10
        sta vicSpriteMc1
        lda #0
        sta vicSpriteColour + 0
        lda #0
        sta vicSpriteColour + 1
        lda #8
        sta vicSpriteColour + 2
        lda #7
        sta vicSpriteColour + 3
        lda #15
        sta vicSpriteColour + 4
        rts

; registerSaveArea: A, X and Y of the interrupted main loop.
        * = $1c26
registerSaveArea
        .fill 3, 0

; The image ends at $1fff.
        * = $1fff
        .byte 0
