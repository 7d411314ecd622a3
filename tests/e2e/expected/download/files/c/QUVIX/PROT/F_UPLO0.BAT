@echo off
cd %3
%BOXPFAD%\PROT\GSZ.EXE F portx %5,%6 speed %2 pR1 handshake on %7 rz -mr >nul
CLS
