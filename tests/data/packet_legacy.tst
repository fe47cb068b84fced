; Пакет, сохранённый старой версией: значения без кодирования
[MainInformation]
TestTitle=Старый пакет
TestTheme=  "История"  
Number=3
[HelpFiles]
Help1=Test.hlp
Context1=12
[Questions]
Question1=Первая строка
вторая строка
Question2=Какая картинка?
Question3=Порядок = 3; [шаги]
[QuestionTypes]
Type1=0
Type2=1
Type3=260
[Counts]
Count1=2
Count2=6
Count3=3
[RightAnswers]
RightAnswer1=2
RightAnswer2=1
RightAnswer3=312
[QuestionWeights]
Weight1=0,5
Weight2=1
Weight3=0,100000001490116

[Answers1]
Answer1=Да
Answer2=Нет
Answer3=старый лишний ответ

[Answers2]
Answer1=C:\pics\cat.bmp
Answer2=dog.bmp
Answer3=
Answer4=
Answer5=
Answer6=

[Answers3]
Answer1='в кавычках'
Answer2=Б
Answer3=В

[Answers9]
Answer1=из давнего сохранения
[Notes]
author=учитель
