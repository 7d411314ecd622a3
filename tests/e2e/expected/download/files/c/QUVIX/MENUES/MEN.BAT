@echo off
vove menu1.me n o
copy menu1.neu menu1.men >NUL
del  menu1.neu >NUL
vove menu2.me n o
copy menu2.neu menu2.men >NUL
del  menu2.neu >NUL
vove menu1.me f n o
copy menu1.neu menu4.men >NUL
del  menu1.neu >NUL
vove menu2.me f n
copy menu2.neu menu5.men >NUL
del  menu2.neu >NUL
vove menu9.me n o
copy menu9.neu menu9.men >NUL
del  menu9.neu >NUL
vove menu8.me n o
copy menu8.neu zt_term.men >NUL
del  menu8.neu >NUL
vove news.tx n o
copy news.neu news.txt >NUL
del  news.neu >NUL
vove spertext.tx n
copy spertext.neu spertext.txt >NUL
del  spertext.neu >NUL
