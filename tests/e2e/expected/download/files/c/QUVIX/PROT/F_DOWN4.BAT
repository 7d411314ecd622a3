@echo off
SET DSZLOG=%BOXPFAD%\GSZ_LOG.%1
%BOXPFAD%\PROT\GSZ.EXE F portx %5,%6 speed %2 handshake on %7 sx -k %3 >nul
CLS
