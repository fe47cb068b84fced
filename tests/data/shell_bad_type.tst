[MainInformation]
TestTitle=Broken
TestTheme=Physics
Number=2
[QuestionTypes]
Type1=0
Type2=abc
