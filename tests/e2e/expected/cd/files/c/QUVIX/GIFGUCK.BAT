@ECHO OFF
ECHO Hier sollte ein Gifgucker eingebaut werden!
REM 
REM z.B. "PICEM %1" wenn der PICEM-Gifgucker im Pfad ist.
VPIC %1 /a >NUL
