@echo off
rem The release's show, as a user of the download runs it: the intro, then, once Enter is pressed
rem under its credits, the info file in the viewer. Runs from the folder it is in, where intro.exe,
rem viewer.exe and QUOR.NFO are; ends with the intro's exit code (the viewer's says nothing).
setlocal
cd /d "%~dp0"
intro.exe
set intro_status=%errorlevel%
if not "%intro_status%"=="0" goto viewer
set /p "answer=Press Enter to read the info file."
:viewer
viewer.exe
exit /b %intro_status%
