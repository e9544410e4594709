.symbol
count 200
.code 100
:loop lda count ; crlf and lower case
addi #1
sta count
jmp loop
.data 200
0 count
.end
