[MainInformation]
TestTitle=largest weights as 15 digits write them
Number=3
[QuestionTypes]
Type1=2
Type2=2
Type3=2
[QuestionWeights]
Weight1=3,40282346638529E38
Weight2=-3.40282346638529E38
Weight3=1,40129846432482E-45
