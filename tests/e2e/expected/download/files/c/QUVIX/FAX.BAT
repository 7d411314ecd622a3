@echo off
cls
echo Starte-Faxempfang ...
rem xu lock:1:19200:8n1 set:1:19200:8n1
cd C:\QUVIX\FAX
rock-fax /R
rem xu lock:1:38400:8n1 set:1:38400:8n1
XU PORT:1:OFF
XU PORT:1:ON
cd C:\QUVIX
