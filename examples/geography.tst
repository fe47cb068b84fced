[MainInformation]
TestTitle=География России
TestTheme=География
Number=8
[HelpFiles]
Help1=
Context1=
Help2=
Context2=
Help3=
Context3=
Help4=
Context4=
Help5=
Context5=
Help6=
Context6=
Help7=
Context7=
Help8=
Context8=
[Questions]
Question1=Какое озеро России самое глубокое в мире?
Question2=Выберите флаг Российской Федерации.
Question3=Самая высокая вершина России — гора ...
Question4=Сопоставьте города и реки, на которых они стоят.
Question5=Расположите города с запада на восток.
Question6=Столица Республики Татарстан:
Question7=Россию и США разделяет ... пролив.
Question8=Сколько часовых поясов в России?
[QuestionTypes]
Type1=0
Type2=1
Type3=2
Type4=3
Type5=4
Type6=0
Type7=2
Type8=0
[Counts]
Count1=4
Count2=6
Count3=0
Count4=2
Count5=4
Count6=4
Count7=0
Count8=4
[RightAnswers]
RightAnswer1=3
RightAnswer2=2
RightAnswer3=Эльбрус
RightAnswer4=b;d;a;c;
RightAnswer5=2,3,4,1
RightAnswer6=2
RightAnswer7=Берингов
RightAnswer8=3
[QuestionWeights]
Weight1=1
Weight2=1
Weight3=1
Weight4=2
Weight5=2
Weight6=1
Weight7=0,5
Weight8=0,5
[Answers1]
Answer1=Ладожское
Answer2=Онежское
Answer3=Байкал
Answer4=Таймыр
[Answers2]
Answer1=flag_france.bmp
Answer2=flag_russia.bmp
Answer3=
Answer4=
Answer5=
Answer6=
[Answers4]
Answer1=Москва;Новосибирск;Красноярск;Хабаровск;
Answer2=Енисей;Москва-река;Амур;Обь;
[Answers5]
Answer1=Владивосток
Answer2=Калининград
Answer3=Москва
Answer4=Новосибирск
[Answers6]
Answer1=Уфа
Answer2=Казань
Answer3=Самара
Answer4=Чебоксары
[Answers8]
Answer1=7
Answer2=9
Answer3=11
Answer4=12
