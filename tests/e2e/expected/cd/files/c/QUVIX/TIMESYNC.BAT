@ECHO OFF
REM Hier kann man die Zeit des Rechners (alle halbe Stunde) stellen lassen
REM zum Beispiel mit einer Atomuhrkarte, oder/und die anderen Rechner auf
REM einen Server-Rechner synconisieren lassen...
