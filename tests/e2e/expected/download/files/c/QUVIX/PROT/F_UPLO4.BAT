@echo off
cd %4
%BOXPFAD%\PROT\GSZ.EXE F portx %6,%7 speed %2 pR1 handshake on %8 rc %3 >nul
CLS
