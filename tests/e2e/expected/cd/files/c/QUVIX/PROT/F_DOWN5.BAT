@echo off
%BOXPFAD%\ZMODF.EXE sz %1 -@%3 -r
