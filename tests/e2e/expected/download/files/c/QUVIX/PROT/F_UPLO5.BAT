@echo off
cd %3
%BOXPFAD%\ZMODF.EXE rz %1 -32
