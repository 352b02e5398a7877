-- Skin of the registration dialog (500 x 430). The labels are part of the
-- background picture; each field is placed beside its label.
REG_IMG_BK = { Rect = "0,0,500,430", TexFile = "skin\\reg_bg.bmp" }

REG_OK_BTN = { Rect = "110,386,90,28", TexFile = "skin\\btn_regok.bmp", TexWidth = 90,
               Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
REG_CLEAR_BTN = { Rect = "220,386,90,28", TexFile = "skin\\btn_regclear.bmp", TexWidth = 90,
                  Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
REG_CLOSE_BTN = { Rect = "465,8,25,20", TexFile = "skin\\btn_close.bmp", TexWidth = 25,
                  Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
REG_CHECK_BTN = { Rect = "200,320,90,24", TexFile = "skin\\btn_regcheck.bmp", TexWidth = 90,
                  Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }

REG_PRO_WND = { Rect = "120,50,160,22" }
REG_CITY_WND = { Rect = "120,80,160,22" }
REG_COUN_WND = { Rect = "120,110,160,22" }
REG_USERNAME_WND = { Rect = "120,140,160,22" }
REG_PASSWD1_WND = { Rect = "120,170,160,22" }
REG_PASSWD2_WND = { Rect = "120,200,160,22" }
REG_NICKNAME_WND = { Rect = "120,230,160,22" }
REG_SEX = { Rect = "120,260,80,22" }
REG_REC_WND = { Rect = "120,290,160,22" }
REG_CHECK_WND = { Rect = "120,320,70,22" }
REG_SUREINFO_CHECK = { Rect = "120,352,200,22" }
