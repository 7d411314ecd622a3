@ECHO OFF
REM Wie KLINGEL.BAT, nur dass hier die User gemeldet werden,
REM die sich gerade in die Box einloggen
REM hier ist: %1 die Line, %2 der User und %3="kommt"
