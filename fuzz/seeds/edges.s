.CODE 2147483646
                                                                                                                                                                                                      
NOP NOP
.END
