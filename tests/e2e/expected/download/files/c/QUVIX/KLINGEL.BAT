@ECHO OFF
REM Hier kann ein Befehl zum Klingeln bei SYSOP-RUF stehen..
REM das wir dann ausgefuehrt, wenn das WATCH-Fenster nicht laeuft !
REM fuer Novell-Lite z.B.: 
REM NET SEND "%2" LINE-0
REM dabei ist %1 die Line, %2 der User + Grund, LINE-0 der Sysop-Rechner
REM %1 wird hier nicht benutzt, da der ja sowiso von NET gezeigt wird
